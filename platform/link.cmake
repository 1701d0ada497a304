# The link's stand-ins: the pipe (a SOCK_SEQPACKET socket in a private run
# directory), the shared event semaphore (a FIFO), the private semaphore (an
# eventfd), the wait-any (poll) and the child process.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rundir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seqpacketlink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doorbellsem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatesem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/muxwait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/childprocess.cpp)
