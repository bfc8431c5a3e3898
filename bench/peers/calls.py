# calls: Takeuchi's function (three arguments, recursion in the arguments)
# and a linear recursion 400 calls deep.


def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z


def depth(n, acc):
    if n < 1:
        return acc
    return depth(n - 1, acc + n % 7)


def main():
    total = 0
    for _ in range(40):
        total += tak(18, 12, 6)
    for rep in range(500):
        total += depth(400, rep)
    print(total)


main()
