# Tank gunner's sight: a centre post, side bars and range marks for the sample shell.
mag 2.5
thickline -400 0 -60 0 3
thickline 60 0 400 0 3
thinline 0 -8 0 -120
triangle -12 -20 12 -20 0 0
ammotype tankshell 3000
range 500
line -30 30
range 1000
line -25 25
range 1500
line -20 20
range 2000
line -15 15
pitchladder
setrangeanglemin 0
setrangeanglemax 1
setrangereadout
text 0 -200 20 0 0-2000
