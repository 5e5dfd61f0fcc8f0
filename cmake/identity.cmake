# Who the plug-in is, for the files made at build time (the VST3 bundle's moduleinfo.json, the
# Windows version resource): read from the constants in src/identity.hpp, which the code hands
# to hosts, so the two cannot say different things.
#   QUORLE_ID_<NAME>        each `inline constexpr const char* k<Name> = "...";` of the file,
#                           e.g. QUORLE_ID_VENDOR, QUORLE_ID_VST3CLASSID
#   QUORLE_VST3_CID         the VST3 class id as hosts print it (32 hex digits)
#   QUORLE_VST3_FORMER_WINDOWS_CID
#                           the same 16 bytes as the Windows build read them before they were
#                           laid out as a GUID (its first three fields byte-swapped)
#   QUORLE_VST3_SDK_VERSION the interface headers' kVstVersionString
set(identity_header ${CMAKE_SOURCE_DIR}/src/identity.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${identity_header})
file(STRINGS ${identity_header} lines REGEX "^inline constexpr const char\\* k[A-Za-z0-9]+ = \".*\";")
foreach(line ${lines})
  if(NOT line MATCHES "^inline constexpr const char\\* k([A-Za-z0-9]+) = \"([^\"\\]*)\";")
    continue()
  endif()
  string(TOUPPER ${CMAKE_MATCH_1} key)
  set(QUORLE_ID_${key} "${CMAKE_MATCH_2}")
endforeach()
foreach(key NAME VENDOR VERSION URL EMAIL CLAPDESCRIPTION VST3CLASSID VST3CATEGORY VST3SUBCATEGORIES)
  if(NOT DEFINED QUORLE_ID_${key})
    # (A value with a quote or backslash is not read: it would need escaping in JSON.)
    message(FATAL_ERROR "${identity_header} no longer defines the identity constant ${key} as a plain string")
  endif()
endforeach()
if(NOT QUORLE_ID_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/identity.hpp says version ${QUORLE_ID_VERSION}, CMakeLists.txt ${PROJECT_VERSION}")
endif()

string(LENGTH "${QUORLE_ID_VST3CLASSID}" length)
if(NOT length EQUAL 16)
  message(FATAL_ERROR "the VST3 class id must be 16 characters: ${QUORLE_ID_VST3CLASSID}")
endif()
string(HEX "${QUORLE_ID_VST3CLASSID}" hex)
string(TOUPPER ${hex} QUORLE_VST3_CID)
set(QUORLE_VST3_FORMER_WINDOWS_CID "")
foreach(field 0:4 4:2 6:2)  # byte offset:length of Data1, Data2, Data3
  string(REPLACE ":" ";" field ${field})
  list(GET field 0 offset)
  list(GET field 1 size)
  foreach(i RANGE 1 ${size})
    math(EXPR at "2 * (${offset} + ${size} - ${i})")
    string(SUBSTRING ${QUORLE_VST3_CID} ${at} 2 byte)
    string(APPEND QUORLE_VST3_FORMER_WINDOWS_CID ${byte})
  endforeach()
endforeach()
string(SUBSTRING ${QUORLE_VST3_CID} 16 16 rest)
string(APPEND QUORLE_VST3_FORMER_WINDOWS_CID ${rest})

file(STRINGS ${QUORLE_VST3_SDK}/pluginterfaces/vst/vsttypes.h line REGEX "#define kVstVersionString[ \t]")
string(REGEX REPLACE ".*kVstVersionString[ \t]+\"([^\"]*)\".*" "\\1" QUORLE_VST3_SDK_VERSION "${line}")
if(NOT QUORLE_VST3_SDK_VERSION MATCHES "^VST ")
  message(FATAL_ERROR "kVstVersionString not found in ${QUORLE_VST3_SDK}/pluginterfaces/vst/vsttypes.h")
endif()

# "Instrument|Synth" -> "Instrument", "Synth"
string(REPLACE "|" "\", \"" QUORLE_VST3_SUBCATEGORIES_JSON "\"${QUORLE_ID_VST3SUBCATEGORIES}\"")
