# strings: 200,000 short strings, each built from 30 small concatenations,
# tested for substrings, plus one string-to-integer conversion per round.


def main():
    hits = 0
    total = 0
    for r in range(200000):
        s = ""
        for k in range(10):
            s += "<" + str((r * 7 + k * 13) % 1000) + ">"
        if "<500>" in s:
            hits += 1
        if "99>" in s:
            hits += 1
        total = (total + int(str(r % 1000) + "42")) % 1000003
    print(f"{hits} {total}")


main()
