# mandel: the escape time of each point of a grid, three times.


def escape(cr, ci):
    zr = 0.0
    zi = 0.0
    n = 0
    while n < 40:
        t = zr * zr - zi * zi + cr
        zi = 2.0 * zr * zi + ci
        zr = t
        if zr * zr + zi * zi > 4.0:
            return n
        n += 1
    return n


def main():
    total = 0
    for _ in range(3):
        for y in range(100):
            for x in range(150):
                total += escape(x / 50.0 - 2.0, y / 50.0 - 1.0)
    print(total)


main()
