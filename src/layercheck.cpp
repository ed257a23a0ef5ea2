// Links one layer whole with only the layers beneath it: an undefined
// reference here means the layer reaches upwards.
int main() { return 0; }
