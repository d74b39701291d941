// Linked with one core library taken whole and nothing but that library's own link line: every
// reference its code makes must be met by the layers it is allowed to reach.
int main() {
    return 0;
}
