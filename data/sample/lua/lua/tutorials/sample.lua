-- The sample tutorial: greets the player, and after two seconds says so and ends.
sample = {}

function sample.onStart(self)
    common.say("Sample tutorial: welcome")
end

function sample.onTimer(self)
    common.say("Sample tutorial: two seconds have passed")
    tm:Stop()
    return 0
end

tm:AddHandler(tutorial.TUT_EVENT_START, "sample.onStart", "")
tm:AddTimedHandler("sample.onTimer", "", 2)
