// The interface ids of the VST3 headers, compiled into the test host from the SDK folder in
// place (the plug-in library has its own, hidden copy).
#include "pluginterfaces/base/coreiids.cpp"
#include "pluginterfaces/base/funknown.cpp"
#include "public.sdk/source/vst/vstinitiids.cpp"
