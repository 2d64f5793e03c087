// Linked with one floor's whole library and nothing above it (see tessory_floor_check).
int main() { return 0; }
