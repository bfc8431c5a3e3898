# concat: one string grown by 4,000 appends and searched every 10 appends,
# then short keys built from numbers and compared with > and ==.


def main():
    log = ""
    found = 0
    for i in range(4000):
        log += "[" + str(i * 37 % 1000) + ":" + str(i) + "]"
        if i % 10 == 0:
            if "[" + str(i // 2) + ":" in log:
                found += 1
            if ":" + str(i // 3) + "]" in log:
                found += 1
    rising = 0
    same = 0
    prev = ""
    for r in range(150000):
        key = "k" + str(r * 7919 % 10007)
        if key > prev:
            rising += 1
        if key == "k" + str(r % 10007):
            same += 1
        prev = key
    last = "true" if "[963:3999]" in log else "false"
    print(f"{found} {rising} {same} {last}")


main()
