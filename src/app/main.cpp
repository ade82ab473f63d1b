#include <cstdio>

int main()
{
    std::puts("qwertone: the main window comes next.");
    return 0;
}
