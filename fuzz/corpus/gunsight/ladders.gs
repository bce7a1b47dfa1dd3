ammotype gunshell 2000
ladder vertical- bombsightspeed 50mph 300mph 40
ladder horizontal+ bombsightalt 1000ft 20000ft 30
trianglefill 0 0 1 0 0 1
anglerangeon
angleoffset 45
rangeline -5 100 5 900
text 0 0 10 30 HELLO
bearingladder -200
ammotype fish 0
torpedosolution 100
none x
bogus 1
thickline 0 0 0 0 1
