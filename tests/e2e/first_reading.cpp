// Prints the first reading of the character given in UTF-8, straight from the
// pinyin table, so the end-to-end test can check the skip entry against it.
#include <iostream>

#include "text/char_pinyin.h"
#include "text/gbk.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: first_reading CHARACTER\n";
        return 2;
    }
    const auto gbk = tryGbkFromUtf8(argv[1]);
    if (!gbk) {
        std::cerr << "first_reading: not a GBK character\n";
        return 2;
    }
    std::cout << charPinyin(*gbk, 1) << '\n';
    return 0;
}
