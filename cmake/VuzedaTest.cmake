# vuzeda_add_test(NAME SOURCES file... LIBS lib...)
# One Qt Test executable per call, registered with CTest and run offscreen.
function(vuzeda_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} "${CMAKE_SOURCE_DIR}/tests/kit/DefaultResponder.cpp")
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    VUZEDA_PROGRAM_DIR="${VUZEDA_PROGRAM_DIR}"
    VUZEDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.multimedia*=false"
    TIMEOUT 300
    LABELS "${T_LABELS}")
endfunction()

# vuzeda_add_test_folder(PREFIX [NO_KIT] LIBS lib...)
# Every tst_*.cpp of the calling folder becomes PREFIX_tst_x, linked with the test kit
# (tests/kit, vuzeda_test_kit) unless NO_KIT. Files named tst_shared_*.cpp get the private
# Firebird server of the run, files named tst_keyring_*.cpp a private session bus with a
# keyring daemon, files named tst_sound_*.cpp a private sound server with one output.
function(vuzeda_add_test_folder prefix)
  cmake_parse_arguments(T "NO_KIT" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  set(kit vuzeda_test_kit)
  if(T_NO_KIT)
    set(kit)
  endif()
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    vuzeda_add_test(${prefix}_${name} SOURCES ${src} LIBS ${T_LIBS} ${kit} Firebird::fbclient)
    if(name MATCHES "^tst_shared_")
      set_tests_properties(${prefix}_${name} PROPERTIES FIXTURES_REQUIRED fbserver)
    endif()
    if(name MATCHES "^tst_sound_")
      set_tests_properties(${prefix}_${name} PROPERTIES FIXTURES_REQUIRED sound)
      set_property(TEST ${prefix}_${name} APPEND PROPERTY ENVIRONMENT
        "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/soundserver/run")
    endif()
    if(name MATCHES "^tst_keyring_")
      set_tests_properties(${prefix}_${name} PROPERTIES FIXTURES_REQUIRED keyring)
      set_property(TEST ${prefix}_${name} APPEND PROPERTY ENVIRONMENT
        "VUZEDA_KEYRING_DIR=${CMAKE_BINARY_DIR}/keyring")
    endif()
  endforeach()
endfunction()
