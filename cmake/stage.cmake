# The development installation under the build folder (<build>/stage): the programs of the
# installation under the names the environment starts them by, beside the bases they read, laid out
# as an installed system is (bin/, D3/, Lib/, Units/ ...). Every program or file of it is put there
# by one of the two functions below, from the folder that builds it.
set(TQ_STAGE_DIR ${PROJECT_BINARY_DIR}/stage)

# tq_stage_program(<target> <path in the installation>): after each build of the target its file is
# copied to that path (a copy, not a link, so that the program finds the installation from its own
# path), as in tq_stage_program(tq_tqlc_program bin/tqlc.exe).
function(tq_stage_program target path)
  get_filename_component(folder ${TQ_STAGE_DIR}/${path} DIRECTORY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${TQ_STAGE_DIR}/${path}
    VERBATIM)
endfunction()

# tq_stage_file(<file> <path in the installation> [DEPENDS <targets or files>...]): the file (one the
# build writes, or a source) is copied to that path whenever it changes, as part of the default build.
function(tq_stage_file file path)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(out ${TQ_STAGE_DIR}/${path})
  get_filename_component(folder ${out} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}
    DEPENDS ${file} ${ARG_DEPENDS}
    COMMENT "Staging ${path}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "tq_stage_${path}" name)
  add_custom_target(${name} ALL DEPENDS ${out})
endfunction()
