# Installs the library, builds and installs the consumer project against it, runs the
# consumer's application with no plug-in or library path in the environment, and
# removes the consumer's plug-in and helper from the prefix again.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Failed (${result}): ${ARGN}")
    endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${VELMORA_BUILD_DIR}")

file(REMOVE_RECURSE "${CONSUMER_BUILD_DIR}")
run("${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE_DIR}" -B "${CONSUMER_BUILD_DIR}"
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DQT_MAJOR_VERSION=${QT_MAJOR_VERSION}
    -DCMAKE_PREFIX_PATH=${VELMORA_PREFIX}
    -DCMAKE_INSTALL_PREFIX=${VELMORA_PREFIX}
    -DVELMORA_PLUGIN_DIR=${VELMORA_PLUGIN_DIR}
    -DVELMORA_EXTERNAL_DIR=${VELMORA_EXTERNAL_DIR})
run("${CMAKE_COMMAND}" --build "${CONSUMER_BUILD_DIR}")
run("${CMAKE_COMMAND}" --install "${CONSUMER_BUILD_DIR}")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=QT_PLUGIN_PATH --unset=LD_LIBRARY_PATH --unset=QT_LOGGING_RULES
            "${CONSUMER_BUILD_DIR}/installcheck"
    RESULT_VARIABLE result)

# Leave the prefix as the library's own install made it.
file(STRINGS "${CONSUMER_BUILD_DIR}/install_manifest.txt" installed)
file(REMOVE ${installed})
file(REMOVE_RECURSE "${VELMORA_PREFIX}/${VELMORA_EXTERNAL_DIR}/installcheck")

if(NOT result EQUAL 0)
    message(FATAL_ERROR "The application on the installed library failed (${result})")
endif()
