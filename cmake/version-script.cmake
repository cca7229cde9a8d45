# sns_version_script(LIST OUTPUT): the linker version script of
# libsensordll.so from the symbol list that scripts/check-exports.sh checks
# (scripts/sensordll-symbols.txt): its "global" lines are exported by name,
# its "export" lines by their demangled signature; everything else is local.
function(sns_version_script list output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines)
  set(string_type "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >")
  set(globals "")
  set(functions "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^global +(.+)$")
      string(APPEND globals "    ${CMAKE_MATCH_1};\n")
    elseif(line MATCHES "^export +(.+)$")
      string(REPLACE "std::string" "${string_type}" signature "${CMAKE_MATCH_1}")
      string(APPEND functions "      \"${signature}\";\n")
    endif()
  endforeach()
  file(WRITE ${output}.tmp "{\n  global:\n${globals}    extern \"C++\" {\n${functions}    };\n  local: *;\n};\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${output}.tmp ${output})
endfunction()
