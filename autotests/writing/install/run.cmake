# Installs the build and the test writers into PREFIX, builds the consumer against
# the installed package, runs it with a clean environment and takes the test
# writers out of the prefix again.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
    endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component "${COMPONENT}")

file(REMOVE_RECURSE "${WORK_DIR}")
run("${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DQT_MAJOR_VERSION=${QT_MAJOR_VERSION}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")

file(MAKE_DIRECTORY "${WORK_DIR}/files")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env
        --unset=QT_PLUGIN_PATH --unset=LD_LIBRARY_PATH --unset=QT_LOGGING_RULES
        "${WORK_DIR}/build/writeconsumer" "${WORK_DIR}/files/song.test"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")

file(STRINGS "${BUILD_DIR}/install_manifest_${COMPONENT}.txt" installed)
file(REMOVE ${installed})
file(REMOVE_RECURSE "${PREFIX}/${HELPER_DIR}")

if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer failed (${result})")
endif()
