-- Start-up script of every tutorial and scenario machine.
common = {}

-- One line in the chat window and the game log.
function common.say(...)
    print(...)
end
