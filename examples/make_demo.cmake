# Makes the demo project: compiles the demo text with the installation's text compiler into OUT.
# The text is compiled in a copy beside OUT, so the compiler's base and diagnostics never land in
# the source tree; a failure of the compiler fails the build with its diagnostics.
#   cmake -DTQLC=<tqlc.exe> -DTEXT=<text> -DOUT=<base> -P make_demo.cmake
get_filename_component(folder ${OUT} DIRECTORY)
get_filename_component(name ${OUT} NAME_WE)
file(MAKE_DIRECTORY ${folder})
set(work ${folder}/${name}.tql)
configure_file(${TEXT} ${work} COPYONLY)
execute_process(COMMAND ${TQLC} /M ${work} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
if(NOT code EQUAL 0)
  set(diagnostics "")
  if(EXISTS ${work}.err)
    file(READ ${work}.err diagnostics)
  endif()
  message(FATAL_ERROR "The demo project was not made (exit code ${code}):\n${diagnostics}")
endif()
file(RENAME ${work}.tqb ${OUT})
