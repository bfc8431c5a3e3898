# args8: a call with eight arguments, 200,000 times.


def mix(a, b, c, d, e, f, g, h):
    return a + b * 2 + c - d + e % 7 + f + g - h


def main():
    total = 0
    for i in range(200000):
        total = (total + mix(i, 1, 2, 3, i, 5, 6, 7)) % 1000003
    print(total)


main()
