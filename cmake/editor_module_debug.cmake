# Run after the editor module is linked (cmake -P): its debug information goes to a file of its
# own named by the module's build id, where gdb looks for it
# (DEBUG_ROOT/.build-id/xx/yyyyyy.debug, `set debug-file-directory DEBUG_ROOT`), and the module
# that is embedded in the plug-in keeps only its symbol table.
#   -DOBJCOPY= -DSTRIP= -DMODULE= -DDEBUG_ROOT= [-DSTRIP_MODULE=ON]
set(note ${MODULE}.build-id-note)
execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.note.gnu.build-id ${MODULE} ${note}
  RESULT_VARIABLE failed)
if(failed OR NOT EXISTS ${note})
  message(FATAL_ERROR "cannot read the build id of ${MODULE} (is it linked with --build-id?)")
endif()
# The note: name size, descriptor size and type (4 bytes each), "GNU\0", then the id.
file(READ ${note} hex HEX)
file(REMOVE ${note})
string(LENGTH "${hex}" length)
if(length GREATER 33)
  string(SUBSTRING "${hex}" 0 8 name_size)
  string(SUBSTRING "${hex}" 16 16 type_and_name)
endif()
if(length LESS 34 OR NOT name_size STREQUAL "04000000" OR NOT type_and_name STREQUAL "03000000474e5500")
  message(FATAL_ERROR "${MODULE} has no GNU build id note")
endif()
string(SUBSTRING "${hex}" 32 -1 id)
string(SUBSTRING "${id}" 0 2 id_dir)
string(SUBSTRING "${id}" 2 -1 id_file)
set(debug_file ${DEBUG_ROOT}/.build-id/${id_dir}/${id_file}.debug)
file(MAKE_DIRECTORY ${DEBUG_ROOT}/.build-id/${id_dir})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${MODULE} ${debug_file} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${debug_file}")
endif()
if(STRIP_MODULE)
  execute_process(COMMAND ${STRIP} --strip-debug ${MODULE} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${MODULE}")
  endif()
endif()
message(STATUS "Editor module build id ${id}: debug file ${debug_file}")
