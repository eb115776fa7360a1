# Draws hotkeys-PLATFORM.svg from hotkeys.csv, which the report step writes
# into the results folder: for N hotkeys registered at once, all held by one
# helper, the time until all are registered (left axis) and the helper's
# memory (right axis).
#   gnuplot -e "dir='bench/results'; platform='windows'" bench/report/hotkeys.gp
if (!exists("dir")) dir = "."
if (!exists("platform")) platform = "windows"
csv = dir . "/hotkeys.csv"

# The platform's rows with a value, into tables of their own: a phase that
# did not run leaves its fields empty.
set datafile separator comma
mine = 'strcol(1) eq platform'
set table $ms
plot csv skip 1 using 2:3 with table if (@mine && valid(3))
set table $kb
plot csv skip 1 using 2:($4 / 1024):($5 / 1024) with table if (@mine && valid(4) && valid(5))
unset table
set datafile separator whitespace
has_ms = |$ms| > 0
has_kb = |$kb| > 0
# A plot names every table, even one it skips, and gnuplot takes a table of
# no rows for none at all.
if (!has_ms) { set print $ms; print "NaN NaN"; unset print }
if (!has_kb) { set print $kb; print "NaN NaN NaN"; unset print }

set terminal svg size 960,600 dynamic enhanced font "Helvetica,14" background "white"
set output dir . "/hotkeys-" . platform . ".svg"
set title "N hotkeys at once on " . platform . ", one helper for all"
set xlabel "N, hotkeys registered together"
set xrange [0:33]
set xtics (1, 8, 16, 24, 32)
set ylabel "register\\_all\\_ms: the first to the last registered (ms)"
set y2label "the helper's memory (MiB)"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:*]
set grid xtics ytics lc "#dddddd" lw 1 dt 1
set key outside below left Left reverse vertical spacing 1.2 samplen 4
# An axis with nothing on it cannot scale itself.
if (!has_ms) { set yrange [0:1] }
if (!has_kb) { set y2range [0:1] }
missing = !has_ms && !has_kb ? "not measured" : !has_ms ? "register\\_all\\_ms not measured" : \
          !has_kb ? "memory not measured" : ""
if (missing ne "") { set label missing . ": see results.md" at graph 0.5, 0.5 center }

# Okabe-Ito colours, each line with its own dash pattern and marker; an
# empty table draws nothing.
plot NaN notitle, \
     for [k = 1:has_ms] $ms using 1:2 with linespoints lc rgb "#D55E00" dt 1 lw 2.5 pt 7 ps 1.2 \
         title "register\\_all\\_ms (left axis)", \
     for [k = 1:has_kb] $kb using 1:2 axes x1y2 with linespoints lc rgb "#0072B2" dt 2 lw 2 pt 5 ps 1.2 \
         title "private bytes (right axis)", \
     for [k = 1:has_kb] $kb using 1:3 axes x1y2 with linespoints lc rgb "#009E73" dt 4 lw 2 pt 9 ps 1.2 \
         title "peak working set or resident set (right axis)"
