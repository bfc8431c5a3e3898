# scope: a loop 40 calls deep reading two values the outermost call set; Python
# has no dynamic scoping, so they are passed down as a caller would share them.


def inner(depth, env):
    if depth > 0:
        return inner(depth - 1, env)
    total = 0
    for i in range(1, 1001):
        total += i * env["step"] + env["base"]
    return total


def outer(base):
    return inner(40, {"step": 1, "base": base})


def main():
    total = 0
    for _ in range(1000):
        total += outer(0)
    print(total)


main()
