# The link end to end (SndMsg to vuvuDOD's dispatch: latency with the receiver
# idle, throughput of small and largest records, PipeHasData per call), each
# next to the raw SOCK_SEQPACKET socket pair.
reza_bench(link_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp
  LIBS riri3z_link vuvudod_comm)
