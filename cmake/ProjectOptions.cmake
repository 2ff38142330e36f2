# Compile options shared by every target of the project.

add_library(project_warnings INTERFACE)
add_library(project::warnings ALIAS project_warnings)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Werror)

set(DISPLAYOUTPUT_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(DISPLAYOUTPUT_SANITIZE)
    add_compile_options(-fsanitize=${DISPLAYOUTPUT_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${DISPLAYOUTPUT_SANITIZE})
endif()

# Adds a GoogleTest executable with the given sources and libraries, discovered by ctest.
#   displayoutput_add_test(NAME <name> SOURCES ... LIBS ... [LABELS ...] [SERIAL])
# SERIAL tests run while no other test does: a bound on latency under a load a test makes
# should not depend on what else the suite runs beside it.
function(displayoutput_add_test)
    cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE project::warnings GTest::gtest GTest::gmock
                          GTest::gtest_main ${T_LIBS})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120
                         RUN_SERIAL ${T_SERIAL} DISCOVERY_TIMEOUT 60)
endfunction()

# Adds a Python unittest script, run by ctest with the interpreter the build found.
#   displayoutput_add_python_test(NAME <name> SCRIPT <file> [LABELS ...])
function(displayoutput_add_python_test)
    cmake_parse_arguments(T "" "NAME;SCRIPT" "LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_test(NAME ${T_NAME}
             COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120)
endfunction()
