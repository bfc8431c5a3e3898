# floatsum: a running float total over 2,000,000 steps, its running mean and
# a sum of its remainders by 9.75, printed with six decimals.

# Six decimals without trailing zeros, as the .vok script prints a float.
proc text {x} {
    return [string trimright [string trimright [format %f $x] 0] .]
}

proc main {} {
    set total 0.0
    set mean 0.0
    set spread 0.0
    for {set i 1} {$i <= 2000000} {incr i} {
        set total [expr {$total + ($i % 200) * 0.015625}]
        set mean [expr {$total / $i}]
        set spread [expr {$spread + fmod($total, 9.75)}]
    }
    puts "[text $total] [text $mean] [text $spread]"
}

main
