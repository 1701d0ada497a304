// The program that owns the test programs' precompiled header (see
// reza_test_precompiled_headers in RezaTesting.cmake); it is never run.
int main() { return 0; }
