# concat: one string grown by 4,000 appends and searched every 10 appends,
# then short keys built from numbers and compared with > and ==.
proc main {} {
    set log ""
    set found 0
    for {set i 0} {$i < 4000} {incr i} {
        append log "\[" [expr {$i * 37 % 1000}] ":" $i "\]"
        if {$i % 10 == 0} {
            if {[string first "\[[expr {$i / 2}]:" $log] >= 0} {
                incr found
            }
            if {[string first ":[expr {$i / 3}]\]" $log] >= 0} {
                incr found
            }
        }
    }
    set rising 0
    set same 0
    set prev ""
    for {set r 0} {$r < 150000} {incr r} {
        set key "k[expr {$r * 7919 % 10007}]"
        if {[string compare $key $prev] > 0} {
            incr rising
        }
        if {$key eq "k[expr {$r % 10007}]"} {
            incr same
        }
        set prev $key
    }
    set last [expr {[string first {[963:3999]} $log] >= 0 ? "true" : "false"}]
    puts "$found $rising $same $last"
}

main
