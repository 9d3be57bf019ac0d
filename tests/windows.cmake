# The tests of the Windows build, run under wine (the toolchain file's
# emulator). The unit tests that need no POSIX call run as they are, in one
# program (below); the end-to-end tests run on the host and start vorl.exe
# through wine (the windows-e2e test preset).

add_library(vorl_test_support STATIC
  support/test_bytes.cpp
  support/test_files.cpp
  support/windows/test_files.cpp
  support/posting_check.cpp
  support/yenc_encoder.cpp
)
target_include_directories(vorl_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorl_test_support PUBLIC vorl_core GTest::gtest)

set(vorl_windows_tests
  decode/brannock_test.cpp
  decode/crc32_block_test.cpp
  decode/crc32_test.cpp
  decode/decimal_test.cpp
  decode/hex_to_long_test.cpp
  decode/line_kernel_test.cpp
  decode/name_mark_test.cpp
  decode/plain_lines_test.cpp
  decode/read_line_reference_test.cpp
  decode/read_line_test.cpp
  driver/progress_line_test.cpp
  driver/run_events_test.cpp
  driver/run_report_test.cpp
  parts/add_part_differential_test.cpp
  platform/message_format_test.cpp
  platform/nntp_lines_test.cpp
  platform/terminal_text_test.cpp
  platform/windows/source_queue_test.cpp
  platform/windows/windows_layer_test.cpp
  scan/trigger_header_test.cpp
)
add_executable(vorl_tests ${vorl_windows_tests})
target_link_libraries(vorl_tests PRIVATE vorl_test_support GTest::gtest_main)
# All of them in one program run under wine, judged by GoogleTest's own
# summary rather than by the exit status: wine's host process now and then
# dies in the C library's exit code after the program has ended ("Inconsistency
# detected by ld.so: dl-fini.c ..."), which would fail whichever test it hit.
# A test that fails prints FAILED; a crash before the end prints no summary.
add_test(NAME windows_unit_tests COMMAND vorl_tests)
set_tests_properties(windows_unit_tests PROPERTIES
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
  FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
  TIMEOUT 600)
