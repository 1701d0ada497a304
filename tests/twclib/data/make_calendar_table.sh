#!/usr/bin/env bash
# Writes calendar_table.csv: instants (seconds since 1970-01-01 00:00:00 GMT)
# with their calendar fields as independent tools compute them.
#   oracle "date":     coreutils `date -u` (proleptic Gregorian, any year >= 1)
#   oracle "datetime": Python's datetime module (years 1 to 9999)
#   oracle "date-1d":  `date -u` for instants before 0000-01-01 of this calendar:
#                      the tools count a leap day in the year 0, which this
#                      calendar does not have, so every earlier date lies one
#                      day later here: the fields of t are date's fields of
#                      t - 86400. (The year 0 itself is checked by hand.)
# Instants beyond 2^53 are multiples of 16 so that a double holds them exactly.
# Run from this directory:  bash make_calendar_table.sh > calendar_table.csv
set -euo pipefail
export LC_ALL=C TZ=UTC0

instants() {
  cat <<'LIST'
-62135596800
-62135596799
-62104060801
-62072524800
-59011459200
-30610224001
-30610224000
-12219292800
-2208988801
-2208988800
-86401
-1
0
1
59
60
3599
3600
86399
86400
68169599
68169600
951782399
951782400
951868800
978307199
978307200
1700000000
2147483647
2147483648
4107542400
4102444799
253402300799
253402300800
100000000000
1000000000000
10000000000000
99999999999999
100000000000000
100000000000059
100003000003723
100070000000000
1000000000000000
5999999999999999
6000000000000000
6000000000000061
10000000000000000
30000000000001232
67723044291791984
67723044291792000
LIST
  # Spread over the whole range, fixed seed.
  /usr/bin/python3 - <<'PY'
import random
r = random.Random(1108)
for _ in range(20):
    n = int(10 ** r.uniform(9, 16.83))
    if n > 2 ** 53:
        n -= n % 16
    print(n)
PY
}

echo "seconds,year,month,day,hour,minute,second,oracle"
list=$(instants)
paste -d, <(echo "$list") \
  <(echo "$list" | sed 's/^/@/' | date -u -f - '+%Y,%-m,%-d,%-H,%-M,%-S') |
  sed 's/$/,date/'

negative=$(cat <<'LIST'
-62167132801
-62198668800
-62230204801
-62293363200
-62288265600
-62288179201
-65320000000
-74789913600
-74821449600
-1000000000000
-310000000000000
-1000000000000000
-10000000000000000
-67723044291791984
-67723044291792000
LIST
)
negative="$negative
$(/usr/bin/python3 -c '
import random
r = random.Random(-1)
for _ in range(10):
    n = -int(10 ** r.uniform(10.8, 16.83))
    if n < -2 ** 53:
        n -= n % 16
    print(n)
')"
paste -d, <(echo "$negative") \
  <(echo "$negative" | while read -r n; do echo "@$((n - 86400))"; done | date -u -f - '+%Y,%-m,%-d,%-H,%-M,%-S') |
  sed 's/$/,date-1d/'

/usr/bin/python3 - <<'PY'
import datetime, random
r = random.Random(2000)
epoch = datetime.datetime(1970, 1, 1)
lo = int((datetime.datetime(1, 1, 1) - epoch).total_seconds())
hi = int((datetime.datetime(9999, 12, 31, 23, 59, 59) - epoch).total_seconds())
for _ in range(40):
    n = r.randint(lo, hi)
    t = epoch + datetime.timedelta(seconds=n)
    print("%d,%d,%d,%d,%d,%d,%d,datetime" % (n, t.year, t.month, t.day, t.hour, t.minute, t.second))
PY
