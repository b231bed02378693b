// Appends "argc=N" and then each argument on its own line to "$QX_STATE_ROOT/browser-arguments",
// then ends; a line "done" closes each run, so a reader knows the record is whole.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const char *root = std::getenv("QX_STATE_ROOT");
    if (root == nullptr)
        return 2;
    const std::string path = std::string(root) + "/browser-arguments";
    std::FILE *file = std::fopen(path.c_str(), "a");
    if (file == nullptr)
        return 3;
    std::fprintf(file, "argc=%d\n", argc);
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fprintf(file, "done\n");
    std::fclose(file);
    return 0;
}
