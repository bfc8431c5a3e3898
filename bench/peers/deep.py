# deep: a recursion 2,000 calls deep, 300 times.
import sys


def down(n):
    if n < 1:
        return 0
    rest = down(n - 1)
    return rest + 1


def main():
    sys.setrecursionlimit(10000)
    total = 0
    for _ in range(300):
        total += down(2000)
    print(total)


main()
