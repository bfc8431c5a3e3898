# floats: Newton's square root of 1 to 3,000, an alternating series and a sum
# of floating remainders. A script number lives as its six-decimal text, so
# every operation's result is passed through that text (q) to give the same
# digits.

import math


def q(x):
    return float("%f" % x)


def text(x):
    s = ("%f" % x).rstrip("0")
    return s[:-1] if s.endswith(".") else s


def main():
    roots = 0.0
    for k in range(1, 3001):
        x = q(q(k / 2.0) + 1)
        for _ in range(8):
            x = q(q(x + q(k / x)) / 2)
        roots = q(roots + x)
    series = 0.0
    sign = 1.0
    for i in range(30000):
        series = q(series + q(sign / (2 * i + 1)))
        sign = q(0 - sign)
    wave = 0.0
    for i in range(30000):
        wave = q(q(wave + q(math.fmod(q(i * 0.37), 1.5))) - 0.75)
    print(text(roots) + " " + text(q(series * 4)) + " " + text(wave))


main()
