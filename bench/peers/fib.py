# fib: naive recursive Fibonacci, fib(27) computed ten times.


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def main():
    total = 0
    for _ in range(10):
        total += fib(27)
    print(total)


main()
