// Prints every reading of the character given in UTF-8 from the game's pinyin
// table, one a line, the everyday reading first: the readings a learner would
// type, and the first is the one a skip entry shows.
#include <iostream>

#include "text/char_pinyin.h"
#include "text/gbk.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: char_readings CHARACTER\n";
        return 2;
    }
    const auto gbk = tryGbkFromUtf8(argv[1]);
    if (!gbk) {
        std::cerr << "char_readings: not a GBK character\n";
        return 2;
    }
    // The table keeps at most three readings a character.
    for (int number = 1; number <= 3; ++number) {
        const auto reading = charPinyin(*gbk, number);
        if (reading.empty())
            break;
        std::cout << reading << '\n';
    }
    return 0;
}
