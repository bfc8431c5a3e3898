# loop: 3,000,000 iterations of integer arithmetic with % and +.


def main():
    acc = 0
    for i in range(3000000):
        acc = (acc * 3 + i % 7 + i % 11) % 1000003
    print(acc)


main()
