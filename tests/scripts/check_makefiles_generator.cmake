# Configures the tree with Unix Makefiles in an empty folder and builds the translations.
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G "Unix Makefiles"
            -DQUILLBOX_TESTS=OFF -DQUILLBOX_BENCH=OFF
    RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE configureErrors)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configuring with Unix Makefiles failed:\n${configureErrors}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target quillbox_translations
    RESULT_VARIABLE built OUTPUT_VARIABLE buildOutput ERROR_VARIABLE buildOutput)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "building the translations with Unix Makefiles failed:\n${buildOutput}")
endif()
if(NOT EXISTS ${BINARY}/src/support/i18n/quillbox_de.qm)
    message(FATAL_ERROR "the Makefiles build left no ${BINARY}/src/support/i18n/quillbox_de.qm")
endif()
file(REMOVE_RECURSE ${BINARY})
message(STATUS "Unix Makefiles built the translations")
