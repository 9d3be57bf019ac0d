# make_inputs writes the inputs of bench/run and checks what vorl decodes from
# them. It compiles the test encoder directly, so it needs neither GoogleTest nor
# the core library.
add_executable(make_inputs
  ${CMAKE_CURRENT_LIST_DIR}/make_inputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/support/yenc_encoder.cpp
)
target_include_directories(make_inputs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
