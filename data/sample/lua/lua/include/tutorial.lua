-- Shared script of every tutorial: the tutorial package and its manager.
game.LoadLib("tutorial")
tm = tutorial.TutorialManager:GetInstance()
