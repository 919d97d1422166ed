# cmake -DPROGRAM=<file> -DFOLDER=<empty folder> -DSTATUS=<exit status> -P without_faces.cmake
#
# A program that needs the labelled photographs, run where MIREL_FACES names a folder without them,
# says so, names that folder and MIREL_FACES, and exits with STATUS.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND ${CMAKE_COMMAND} -E env MIREL_FACES=${FOLDER} ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${FOLDER})
get_filename_component(name ${PROGRAM} NAME)
set(expected "${name} needs the labelled photographs, and ${FOLDER}, which MIREL_FACES names, has no faces.tsv: put them there, or set MIREL_FACES to the folder that holds them\n")
if(NOT status EQUAL STATUS OR NOT errors STREQUAL expected)
  message(FATAL_ERROR "${name} exited with ${status} (not ${STATUS}) and said:\n${output}${errors}"
                      "where it should have said:\n${expected}")
endif()
