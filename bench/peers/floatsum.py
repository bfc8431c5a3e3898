# floatsum: a running float total over 2,000,000 steps, its running mean and
# a sum of its remainders by 9.75, printed with six decimals.


def text(x):
    """Six decimals without trailing zeros, as the .vok script prints a float."""
    s = ("%f" % x).rstrip("0")
    return s[:-1] if s.endswith(".") else s


def main():
    total = 0.0
    mean = 0.0
    spread = 0.0
    for i in range(1, 2000001):
        total += (i % 200) * 0.015625
        mean = total / i
        spread += total % 9.75
    print(text(total), text(mean), text(spread))


main()
