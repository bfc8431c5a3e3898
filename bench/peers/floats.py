# floats: Newton's square root of 1 to 3,000, an alternating series and a sum
# of floating remainders, in plain doubles, each printed to the thousandth.


def text(x):
    """Six decimals without trailing zeros, as the .vok script prints a float."""
    s = ("%f" % x).rstrip("0")
    return s[:-1] if s.endswith(".") else s


def main():
    roots = 0.0
    for k in range(1, 3001):
        x = k / 2.0 + 1
        for _ in range(8):
            x = (x + k / x) / 2
        roots += x
    series = 0.0
    sign = 1.0
    for i in range(30000):
        series += sign / (2 * i + 1)
        sign = -sign
    wave = 0.0
    for i in range(30000):
        wave += (i * 0.37) % 1.5 - 0.75
    print(text(round(roots * 1000) / 1000), text(round(series * 4000) / 1000),
          text(round(wave * 1000) / 1000))


main()
