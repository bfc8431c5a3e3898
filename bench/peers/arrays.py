# arrays: fills an array from a linear congruential generator, sorts it by
# insertion, checks the order, builds a histogram and checksums both.


def main():
    n = 2000
    a = [0] * n
    seed = 12345
    for i in range(n):
        seed = (seed * 75 + 74) % 65537
        a[i] = seed % 10000
    for i in range(1, n):
        v = a[i]
        j = i
        while j > 0 and a[j - 1] > v:
            a[j] = a[j - 1]
            j -= 1
        a[j] = v
    in_order = 1
    for i in range(1, n):
        if a[i - 1] > a[i]:
            in_order = 0
    hist = [0] * 100
    for i in range(n):
        hist[a[i] // 100] += 1
    check = 0
    for i in range(n):
        check = (check + a[i] * (i % 13 + 1)) % 1000003
    spread = 0
    for b in range(100):
        spread += hist[b] * b
    print(f"{in_order} {check} {spread} {a[0]} {a[n - 1]}")


main()
