<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="throttle">
		<key>a</key>
		<combo index="2"><key>leftcontrol</key><key>x</key></combo>
		<keydelta value="10.00" per="sec" edit="0"><key>b</key></keydelta>
		<keyabsolute value="25.00" onrelease="50.00"><joybutton stick="2">POV1ne</joybutton></keyabsolute>
	</control>
	<control><function>mouselookx</function>
		<mouseaxis halfaxis="+" invert="1" emulatejoystick="1">x</mouseaxis>
		<joyaxis stick="3">slider2</joyaxis>
		<mousebutton>wheelup</mousebutton>
	</control>
</controlset>
