# loops: nested counting loops over a grid with an if / elif / else chain,
# then while loops that follow Collatz sequences.


def main():
    low = mid = high = 0
    for i in range(1000):
        for j in range(1000):
            k = (i * j + i + j) % 17
            if k < 5:
                low += 1
            elif k < 11:
                mid += 1
            else:
                high += 1
    steps = 0
    for start in range(1, 6000):
        x = start
        while x > 1:
            if x % 2 == 0:
                x //= 2
            else:
                x = 3 * x + 1
            steps += 1
    print(f"{low} {mid} {high} {steps}")


main()
