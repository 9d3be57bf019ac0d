# The tools of bench/run's floors: evict drops its inputs from the page cache
# (--cold), multipart_skeleton makes a multipart posting's file operations
# without decoding. Plain C++ with no library, so bench/run can compile them
# itself where no release build has them.
add_executable(evict ${CMAKE_CURRENT_LIST_DIR}/evict.cpp)
add_executable(multipart_skeleton ${CMAKE_CURRENT_LIST_DIR}/multipart_skeleton.cpp)
