# strcmp: strings compared in loops: a linear search with ==, then an
# insertion sort with >.


def main():
    words = ["w" + str(i * 7919 % 400) for i in range(400)]
    found = 0
    for k in range(2000):
        w = "w" + str(k * 31 % 400)
        for i in range(400):
            if words[i] == w:
                found += 1
                break
    moves = 0
    for i in range(1, 400):
        w = words[i]
        j = i - 1
        while j >= 0 and words[j] > w:
            words[j + 1] = words[j]
            j -= 1
            moves += 1
        words[j + 1] = w
    print(found, moves)


main()
