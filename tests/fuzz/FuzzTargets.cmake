# What a fuzz target links besides the library, and whether it can be
# built here: the targets of sensorctl's HTTP client and of sensord's
# SOAP layer need the tools' code, which a build without the tools (or a
# cross build, without sensord) lacks. Used by the fuzz build and by the
# replay of the corpora in the suite.
set(SNS_FUZZ_LIBS_httpanswer sensorops iasim)
set(SNS_FUZZ_LIBS_settings sensorops iasim)
set(SNS_FUZZ_LIBS_soap sensord_onvif iasim)

# sns_fuzz_libs(NAME LIBS_VAR BUILT_VAR)
function(sns_fuzz_libs name libs_var built_var)
  set(built TRUE)
  foreach(lib ${SNS_FUZZ_LIBS_${name}})
    if(NOT TARGET ${lib})
      set(built FALSE)
    endif()
  endforeach()
  set(${libs_var} ${SNS_FUZZ_LIBS_${name}} PARENT_SCOPE)
  set(${built_var} ${built} PARENT_SCOPE)
endfunction()
