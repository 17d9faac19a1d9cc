# Makes the demo project: compiles the demo text with the installation's text compiler into OUT.
# The text is compiled in a copy beside OUT, so the compiler's base and diagnostics never land in
# the source tree. While the compiler answers that it does not yet translate a construct of the
# text (equations, behaviour charts), the project is made from INTERIM, the same classes with their
# declarations only; any other failure of the compiler fails the build with its diagnostics.
#   cmake -DTQLC=<tqlc.exe> -DTEXT=<text> -DINTERIM=<text> -DOUT=<base> -P make_demo.cmake
get_filename_component(folder ${OUT} DIRECTORY)
get_filename_component(name ${OUT} NAME_WE)
file(MAKE_DIRECTORY ${folder})
set(work ${folder}/${name}.tql)

function(compile text result)
  configure_file(${text} ${work} COPYONLY)
  execute_process(COMMAND ${TQLC} /M ${work} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  set(diagnostics "")
  if(EXISTS ${work}.err)
    file(READ ${work}.err diagnostics)
  endif()
  set(${result} ${code} PARENT_SCOPE)
  set(diagnostics "${diagnostics}" PARENT_SCOPE)
endfunction()

compile(${TEXT} code)
if(NOT code EQUAL 0 AND diagnostics MATCHES "ещё не переводит")
  message(STATUS "The text compiler does not translate the whole demo text yet; the demo project holds its declarations only")
  compile(${INTERIM} code)
endif()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "The demo project was not made (exit code ${code}):\n${diagnostics}")
endif()
file(RENAME ${work}.tqb ${OUT})
