# sieve: sieve of Eratosthenes up to 1,000,000, run 4 times on a fresh array.
# The inner loops are written out rather than done by slice assignment, so
# that every store is one step of the interpreter, as in the other versions.


def main():
    n = 1000000
    total = 0
    for _ in range(4):
        composite = [0] * (n + 1)
        count = 0
        for i in range(2, n + 1):
            if composite[i] == 0:
                count += 1
                if i * i <= n:
                    for j in range(i * i, n + 1, i):
                        composite[j] = 1
        total += count
    print(total)


main()
